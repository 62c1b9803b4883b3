// Returns 0 and has no other effect.
int vellumengine_placeholder() { return 0; }
