/*
 * Passes the process arguments to KV_Main and returns its result as the exit status.
 */
#include "korvan_client/app/main.h"

int main(int argc, char** argv) { return KV_Main(argc, argv); }
