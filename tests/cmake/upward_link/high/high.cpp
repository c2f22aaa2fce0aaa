// Supplies the constant 1 that Low() adds to.
int High() { return 1; }
