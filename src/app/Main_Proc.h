// The program's entry: wires the subsystems together and runs the start-up.
// main() does nothing but call UpdaterMain.
#pragma once

int UpdaterMain(int argc, char** argv);
