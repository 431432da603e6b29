/*
 * Hands the command line to SkMain, whose result becomes the exit status.
 */
#include "program/startup.h"

int main(int argc, char** argv) { return SkMain(argc, argv); }
