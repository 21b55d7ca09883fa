// Keeps a target buildable while a folder has no sources yet.
