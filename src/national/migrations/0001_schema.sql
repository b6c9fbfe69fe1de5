-- The national consolidation schema: structures, their records and the
-- import log. Record tables are partitioned by structure id (hash), and every
-- key and join of the national figures starts with structure_id, so a
-- sharding extension can later distribute these tables by structure_id
-- without any change here (docs/NATIONAL.md).

CREATE TABLE national.structures (
  structure_id     uuid PRIMARY KEY,
  nom              text NOT NULL DEFAULT '',
  structure        jsonb NOT NULL DEFAULT '{}'::jsonb,
  -- NULL while the structure awaits re-registration: its next package's key is trusted.
  public_key       bytea,
  key_fingerprint  text,
  exported_at      timestamptz,
  imported_at      timestamptz,
  package_hash     text,
  app_version      text,
  records          bigint NOT NULL DEFAULT 0,
  first_imported   timestamptz NOT NULL DEFAULT now()
);

-- Each stored key of a structure: a list (with its row counts), an object,
-- or a text that could not be read (counted as the local screens count it).
CREATE TABLE national.collections (
  structure_id  uuid NOT NULL,
  collection    text NOT NULL,
  state         text NOT NULL CHECK (state IN ('liste', 'objet', 'illisible')),
  row_count     integer NOT NULL DEFAULT 0,
  object_rows   integer NOT NULL DEFAULT 0,
  value         jsonb,
  PRIMARY KEY (structure_id, collection)
) PARTITION BY HASH (structure_id);

-- One row per stored element. record_id is the record's id, or "@" and its
-- position for an element without a usable id (kept as stored all the same).
-- The typed columns are what the national and business-intelligence views
-- read; they are extracted at import by the application's own readers.
CREATE TABLE national.records (
  structure_id     uuid NOT NULL,
  collection       text NOT NULL,
  record_id        text NOT NULL,
  position         integer NOT NULL,
  record           jsonb NOT NULL,
  is_object        boolean NOT NULL,
  strict           boolean NOT NULL,
  located          boolean NOT NULL DEFAULT false,
  own_departement  boolean NOT NULL DEFAULT false,
  region_n         text NOT NULL DEFAULT '',
  departement_n    text NOT NULL DEFAULT '',
  commune_n        text NOT NULL DEFAULT '',
  departement      text NOT NULL DEFAULT '',
  commune          text NOT NULL DEFAULT '',
  espece           text NOT NULL DEFAULT '',
  espece_n         text NOT NULL DEFAULT '',
  produit          text NOT NULL DEFAULT '',
  unite            text NOT NULL DEFAULT '',
  surface          double precision,
  quantite         double precision,
  seuil            double precision,
  statut           text NOT NULL DEFAULT '',
  quantite_kg      double precision,
  rendement        double precision,
  plants_perdus    double precision,
  PRIMARY KEY (structure_id, collection, record_id)
) PARTITION BY HASH (structure_id);

DO $$
BEGIN
  FOR i IN 0..15 LOOP
    EXECUTE format('CREATE TABLE national.records_p%s PARTITION OF national.records '
                   'FOR VALUES WITH (MODULUS 16, REMAINDER %s)', lpad(i::text, 2, '0'), i);
    EXECUTE format('CREATE TABLE national.collections_p%s PARTITION OF national.collections '
                   'FOR VALUES WITH (MODULUS 16, REMAINDER %s)', lpad(i::text, 2, '0'), i);
  END LOOP;
END
$$;

-- The national filters: places, species, statuses, within a collection.
CREATE INDEX records_place ON national.records (collection, region_n, departement_n, commune_n)
  INCLUDE (located, espece_n, statut, surface, quantite);
CREATE INDEX records_species ON national.records (collection, espece_n) INCLUDE (statut, located, region_n);
CREATE INDEX records_status ON national.records (collection, statut);

CREATE TABLE national.import_log (
  id            bigserial PRIMARY KEY,
  file_name     text NOT NULL,
  file_hash     text,
  structure_id  uuid,
  structure_nom text,
  exported_at   timestamptz,
  started_at    timestamptz NOT NULL DEFAULT now(),
  finished_at   timestamptz,
  records       integer,
  collections   integer,
  outcome       text NOT NULL CHECK (outcome IN ('en cours', 'importé', 'déjà importé', 'refusé', 'échec', 'clé réinitialisée')),
  message       text NOT NULL DEFAULT ''
);
CREATE INDEX import_log_structure ON national.import_log (structure_id, started_at);
