# The client's configuration script, run enciphered as clientconfig.ecl at start-up.
