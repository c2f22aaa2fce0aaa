/*
 * Gives the pooled HTTP connections a shutdown call that does nothing.
 */
#include "korvan_client/services.h"

void CStreamHTTPConnection::Shutdown() {}
