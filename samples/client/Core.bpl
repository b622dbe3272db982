Core package, version 1 (old build)
