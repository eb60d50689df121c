/*
 * Hands the arguments to the application object and returns its exit code.
 */
#include "app/form_app.h"

int main(int argc, char** argv) {
    quendal::CFormApp app;
    return app.Run(argc, argv);
}
