/* A library placed beside the layer check program, as a planted library
   would lie beside an installer in a downloads folder. Once the process is
   hardened, loading it by its bare name must fail. */
__declspec(dllexport) int PlantedLibraryMarker(void) { return 42; }
