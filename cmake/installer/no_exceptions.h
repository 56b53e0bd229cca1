// Included first into the installer's copy of code shared with the packaging
// tool, which is built without exception handling: a try block becomes plain
// code and a catch block code never entered, as libstdc++ spells its own
// (__try and __catch) when exceptions are off. In the installer nothing
// throws: exhausted memory ends the process in the new_handler.
#pragma once
#define try if (true)
#define catch(declaration) if (false)
