// main.cpp — entry point of the Delvora client.
#include "app/app.h"

int main(int argc, char** argv) {
    int status = app_startup(argc, argv);
    if (status >= 0)
        return status;
    return app_run();
}
