// Reaches High() by declaring it here; Low() returns 2.
int High();
int Low() { return High() + 1; }
