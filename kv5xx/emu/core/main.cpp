// devemu: the emulator of one intercom panel of the KV5xx series.

#include "kv5xx/emu/core/EmuEntry.h"

int main(int argc, char** argv) { return Kv5xx::RunEmulatorEntry(argc, argv); }
