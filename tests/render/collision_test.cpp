// Collision tests: placeholder until the library lands.
