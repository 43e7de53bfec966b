/*
 * Process entry point: all work and the exit code come from RunClient.
 */
#include "client/app/ClientMain.h"

int main(int argc, char** argv) {
    return tavo::RunClient(argc, argv);
}
