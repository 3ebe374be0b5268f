library(testthat)
library(calvera)

test_check("calvera")
