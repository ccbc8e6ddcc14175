// Compiles the test programs' precompiled header. An executable, so that the header is
// built with the position-independent-executable code model of the test programs.
int main() { return 0; }
