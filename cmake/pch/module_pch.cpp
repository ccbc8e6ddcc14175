// Compiles the module sources' precompiled header; the object itself is empty.
