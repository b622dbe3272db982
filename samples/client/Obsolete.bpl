Obsolete package, no longer on the reference copy
