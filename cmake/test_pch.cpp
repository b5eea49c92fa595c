// Builds the precompiled header that every test program shares (cmake/Module.cmake).
