// Fixture of the alone-compile check's test: compiles only after first.cpp
// in a batch, which brings Provider.h in.
Name Second() { return Name{"second"}; }
