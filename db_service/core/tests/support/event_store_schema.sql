-- The event store's tables as dbsvc reads them: the variable changes of
-- abonents, devices and connections, the audit events and the system log.
-- The server system writes these tables; dbsvc only reads them. The tests
-- load this file into a fresh database of their own, and the README's run
-- command loads it to give a new user a working local database.

CREATE TABLE variable_change (
  event_id integer PRIMARY KEY,
  device_tag text,
  abonent_tag text,
  connection_tag text,
  variable text NOT NULL,
  variable_value text,
  variable_changed_at timestamp without time zone,
  -- NULL while the value is still in force
  variable_changed_again_at timestamp without time zone,
  author text,
  description text,
  internal_event boolean NOT NULL DEFAULT false
);
CREATE INDEX variable_change_variable ON variable_change (variable, connection_tag);
CREATE INDEX variable_change_changed_at ON variable_change (variable_changed_at);

CREATE TABLE audit_events (
  event_id integer PRIMARY KEY,
  event_timestamp timestamp without time zone,
  author_tag text,
  workstation_tag text,
  tagged_user text,
  action text,
  value jsonb,
  succeeded boolean,
  reason text
);
CREATE INDEX audit_events_timestamp ON audit_events (event_timestamp);

CREATE TABLE system_log (
  system_log_id integer PRIMARY KEY,
  system_log_timestamp timestamp without time zone,
  thread_id integer,
  source text,
  message text,
  log_level integer
);
CREATE INDEX system_log_timestamp ON system_log (system_log_timestamp);
