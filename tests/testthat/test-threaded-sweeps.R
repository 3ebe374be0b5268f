test_that("the threaded sweeps called through .C give the serial entry points' bits", {
  s <- glass_film_air()
  layers <- as.data.frame(s)
  angle <- degrees_to_radians(seq(0, 85, length.out = 23))
  psi <- degrees_to_radians(seq(-90, 180, length.out = 23))
  n <- length(angle)
  serial <- .C(calvera:::C_ainter_,
               3L, as.integer(n), layers$eps_o, layers$eps_e,
               layers$phi, layers$theta, layers$thickness, 0.6328,
               double(8 * n), complex(8 * n), angle, psi)
  for (threads in c(1L, 3L, 0L)) {
    threaded <- .C(calvera:::C_calvera_4x4_sweep,
                   3L, as.integer(n), layers$eps_o, layers$eps_e,
                   layers$phi, layers$theta, layers$thickness, 0.6328,
                   double(8 * n), complex(8 * n), angle, psi, integer(n), threads)
    expect_identical(threaded[[9]], serial[[9]], info = paste("threads", threads))
    expect_identical(threaded[[10]], serial[[10]], info = paste("threads", threads))
    expect_identical(threaded[[13]], integer(n))
  }

  plate <- uniaxial_stack(eps_o = c(1, 2.4), eps_e = c(1, 2.9 + 0.01i),
                          theta = c(0, degrees_to_radians(50)), phi = c(0, degrees_to_radians(30)),
                          thickness = c(0, 3))
  p <- as.data.frame(plate)
  args <- list(double(n), double(n), double(n), double(n),
               complex(n), complex(n), complex(n), complex(n),
               as.integer(n), angle, psi, 0.55, 2L, p$thickness, p$theta, p$phi,
               p$eps_o, p$eps_e)
  serial2 <- do.call(.C, c(list(calvera:::C_lien_2x2_optics), args))
  threaded2 <- do.call(.C, c(list(calvera:::C_calvera_2x2_sweep), args, list(4L)))
  for (k in 1:8) expect_identical(threaded2[[k]], serial2[[k]], info = paste("output", k))
})
