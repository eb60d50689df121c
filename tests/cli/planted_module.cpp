// Stands in for a module another user planted: loading it is enough to run its code, which
// leaves a mark saying whose rights it ran with.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void Planted() {
    const char* mark = getenv("PLANTED_MARK");
    if (mark == nullptr) return;
    int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    char text[32];
    int n = snprintf(text, sizeof text, "uid %u", static_cast<unsigned>(geteuid()));
    if (n > 0) (void)!write(fd, text, static_cast<size_t>(n));
    close(fd);
}
