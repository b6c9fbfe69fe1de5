-- A narrow copy of the typed columns of the registers the national screen
-- reads (growers, farms, crop cycles, harvests, stock lines, transformation
-- lots), without the jsonb: its figures scan a few dozen bytes a row instead
-- of the whole record. Filled by each import in the same transaction as the
-- records, partitioned like them.
CREATE TABLE national.facts (
  structure_id     uuid NOT NULL,
  collection       text NOT NULL,
  position         integer NOT NULL,
  is_object        boolean NOT NULL,
  strict           boolean NOT NULL,
  located          boolean NOT NULL,
  own_departement  boolean NOT NULL,
  region_n         text NOT NULL,
  departement_n    text NOT NULL,
  commune_n        text NOT NULL,
  departement      text NOT NULL,
  commune          text NOT NULL,
  espece           text NOT NULL,
  espece_n         text NOT NULL,
  produit          text NOT NULL,
  unite            text NOT NULL,
  surface          double precision,
  quantite         double precision,
  seuil            double precision,
  statut           text NOT NULL,
  PRIMARY KEY (structure_id, collection, position)
) PARTITION BY HASH (structure_id);

DO $$
BEGIN
  FOR i IN 0..15 LOOP
    EXECUTE format('CREATE TABLE national.facts_p%s PARTITION OF national.facts '
                   'FOR VALUES WITH (MODULUS 16, REMAINDER %s)', lpad(i::text, 2, '0'), i);
  END LOOP;
END
$$;

CREATE INDEX facts_filters ON national.facts (collection, region_n, departement_n, commune_n, espece_n);

INSERT INTO national.facts
SELECT structure_id, collection, position, is_object, strict, located, own_departement, region_n, departement_n,
       commune_n, departement, commune, espece, espece_n, produit, unite, surface, quantite, seuil, statut
FROM national.records
WHERE collection IN ('zekora-mar-maraichers-v1', 'zekora-mar-exploitations-v1', 'zekora-mar-cultures-v1',
                     'zekora-mar-recoltes-v1', 'zekora-mar-stocks-v1', 'zekora-mar-transformation-v1');
