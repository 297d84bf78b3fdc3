// dbsvc: the event log query service.

#include "db_service/core/ServiceEntry.h"

int main(int argc, char** argv) { return DbService::RunServiceEntry(argc, argv); }
