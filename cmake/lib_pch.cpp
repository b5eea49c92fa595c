// Builds the precompiled header that every library target shares (cmake/Module.cmake).
