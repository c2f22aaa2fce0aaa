#include "korvan_client/main.h"

int main(int argc, char** argv) { return KV_Main(argc, argv); }
