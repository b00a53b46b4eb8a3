"""The generator of the delivered replacement tables: one module a source
or a script, the list of table sets in sets.py, the run in build.py."""
