target_link_libraries(bench_dbsvc_queries PRIVATE db_service_core_whole)
target_compile_definitions(bench_dbsvc_queries PRIVATE
  DBSVC_SCHEMA_SQL="${CMAKE_SOURCE_DIR}/db_service/core/tests/support/event_store_schema.sql")
