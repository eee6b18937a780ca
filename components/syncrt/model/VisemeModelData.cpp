// recipe none
