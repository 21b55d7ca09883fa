// Keeps the backend library buildable while it has no sources.
