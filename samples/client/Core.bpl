Core package, version 1
