#include "Main_Proc.h"

int main(int argc, char** argv) { return UpdaterMain(argc, argv); }
