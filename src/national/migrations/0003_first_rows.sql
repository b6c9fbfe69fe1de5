-- The filter lists name each place and species by its first spelling (the
-- first structure's, then its first row). These indexes give that first row
-- of each distinct place or species by one probe per name (a skip scan),
-- instead of grouping every grower, farm and crop cycle at each filter change.
-- The spellings ride in the index, so the probes never visit the table.
CREATE INDEX IF NOT EXISTS facts_place_first ON national.facts
  (collection, region_n, departement_n, commune_n, own_departement, structure_id, position)
  INCLUDE (departement, commune) WHERE is_object;
CREATE INDEX IF NOT EXISTS facts_species_first ON national.facts
  (collection, espece_n, structure_id, position) INCLUDE (espece) WHERE strict;
