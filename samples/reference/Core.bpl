Core package, version 2
