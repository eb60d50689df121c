#include "app/form_app.h"

int main(int argc, char** argv) {
    quendal::FormApp app;
    return app.Run(argc, argv);
}
