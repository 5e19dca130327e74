-- The statistics table, empty: one row per file name, with its start and finish counts.
CREATE TABLE FILES (
  ID INTEGER PRIMARY KEY,
  FILENAME TEXT,
  START INTEGER,
  FINISH INTEGER
);
CREATE INDEX FILES_FILENAME ON FILES (FILENAME);
