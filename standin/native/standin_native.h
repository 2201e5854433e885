#pragma once

// The C functions of the stand-in native libraries. libravik offers all
// five; libpalvo offers Start and ServerState.
extern "C" {
int Start();
int Stop();
int Clean();
int ServerState();
const char *AuthToken();
// Stand-in only (libravik): kills the server as a crash would.
void StandinCrashServer();
}
