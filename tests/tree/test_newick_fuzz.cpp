// Random and mutated Newick texts against the checks and the parser.
