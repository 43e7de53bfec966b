# Writes the store's SQL files into a C++ header as raw string literals, so the library can
# make a store anywhere without reading files at run time.
#   cmake -DSCHEMA=<schema.sql> -DSEED=<seed.sql> -DOUT=<header> -P EmbedSql.cmake
file(READ ${SCHEMA} schema_sql)
file(READ ${SEED} seed_sql)
foreach(text IN ITEMS "${schema_sql}" "${seed_sql}")
  string(FIND "${text}" ")tavosql\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "SQL text contains the raw string delimiter")
  endif()
endforeach()
set(content "// Generated from db/schema.sql and db/seed.sql; do not edit.\n#pragma once\n\nnamespace tavo::generated {\ninline constexpr char kSchemaSql[] = R\"tavosql(${schema_sql})tavosql\";\ninline constexpr char kSeedSql[] = R\"tavosql(${seed_sql})tavosql\";\n}  // namespace tavo::generated\n")
file(WRITE ${OUT}.tmp "${content}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
