Forms package, version 2
