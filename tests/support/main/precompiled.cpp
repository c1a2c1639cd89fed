// Owns the precompiled header that every test program reuses; it has no code of its own.
