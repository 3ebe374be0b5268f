# The electric field through a stack and the power its films absorb:
# closed forms, symmetries, Poynting's theorem between the two functions,
# agreement with solve_4x4(), the shape of the results, argument errors and
# the plot.

# The forward normal component (units of k0) of an isotropic medium.
forward_q <- function(eps, xi) {
  q <- sqrt(as.complex(eps - xi^2))
  if (Im(q) < 0 || (Im(q) == 0 && Re(q) < 0)) -q else q
}

# A tilted uniaxial absorbing film between glass and air; micrometres.
absorbing_film <- function() {
  uniaxial_stack(eps_o = c(2.25, 2.3 + 0.05i, 1), eps_e = c(2.25, 2.9 + 0.1i, 1),
                 theta = c(0, 0.9, 0), phi = c(0, 0.5, 0), thickness = c(0, 0.8, 0))
}

test_that("the standing waves before a metal and the decay inside follow Fresnel", {
  eps_metal <- -1e4 + 1i
  mirror <- uniaxial_stack(eps_o = c(1, eps_metal))
  wavelength <- 0.6328
  k0 <- 2 * pi / wavelength
  for (alpha in c(0, pi / 6, pi / 3)) {
    q1 <- cos(alpha)
    q2 <- forward_q(eps_metal, sin(alpha))
    r <- (q1 - q2) / (q1 + q2)
    front <- seq(-1, 0, by = 0.01)
    inside <- seq(0.0005, 0.005, by = 0.0005)
    profile <- field_profile(mirror, angle = alpha, wavelength = wavelength,
                             polarisation = "s", z = c(front, inside))
    expected <- c(exp(1i * k0 * q1 * front) + r * exp(-1i * k0 * q1 * front),
                  (1 + r) * exp(1i * k0 * q2 * inside))
    expect_equal(profile$Ey, expected, tolerance = 1e-9)
    expect_equal(profile$Ex, complex(length(expected)))
    expect_equal(profile$Ez, complex(length(expected)))
    expect_equal(profile$E2, Mod(expected)^2, tolerance = 1e-9)
    # Nearly a perfect mirror one skin depth behind the surface.
    skin <- 1 / (k0 * Im(q2))
    in_front <- profile$z <= 0
    expect_equal(profile$E2[in_front], 4 * sin(k0 * q1 * (front - skin))^2, tolerance = 1e-5)
    # p light: incident p = (cos, 0, -sin), reflected p = (-cos, 0, -sin).
    r_p <- (eps_metal * q1 - q2) / (eps_metal * q1 + q2)
    p_wave <- field_profile(mirror, angle = alpha, wavelength = wavelength,
                            polarisation = "p", z = front)
    ahead <- exp(1i * k0 * q1 * front)
    back <- exp(-1i * k0 * q1 * front)
    expect_equal(p_wave$Ex, cos(alpha) * (ahead - r_p * back), tolerance = 1e-9)
    expect_equal(p_wave$Ez, -sin(alpha) * (ahead + r_p * back), tolerance = 1e-9)
    expect_equal(p_wave$Ey, complex(length(front)))
  }
})

test_that("at normal incidence on an isotropic stack p and s light see the same field", {
  stack <- uniaxial_stack(eps_o = c(1, 4 + 0.2i, 2.1, 2.25), thickness = c(0, 0.2, 0.3, 0))
  p <- field_profile(stack, angle = 0, wavelength = 0.55, polarisation = "p")
  s <- field_profile(stack, angle = 0, wavelength = 0.55, polarisation = "s")
  expect_equal(p$Ex, s$Ey, tolerance = 1e-12)
  expect_equal(p$E2, s$E2, tolerance = 1e-12)
  expect_equal(p$Ez, complex(nrow(p)))
  # The Jones vector scales the field linearly.
  mixed <- field_profile(stack, angle = 0, wavelength = 0.55, polarisation = c(0.6, 0.8i))
  expect_equal(mixed$Ex, 0.6 * p$Ex, tolerance = 1e-12)
  expect_equal(mixed$Ey, 0.8i * s$Ey, tolerance = 1e-12)
})

test_that("the default depths cross every layer and the result records the stack", {
  stack <- uniaxial_stack(eps_o = c(1, 2.4, 3, 2.25), thickness = c(0, 0.15, 0.35, 0))
  profile <- field_profile(stack, angle = 40, psi = 10, wavelength = 0.6,
                           polarisation = "s", angle_unit = "deg")
  expect_s3_class(profile, c("calvera_field_profile", "data.frame"))
  expect_named(profile, c("z", "layer", "Ex", "Ey", "Ez", "E2"))
  expect_equal(attr(profile, "interfaces"), c(0, 0.15, 0.5))
  expect_equal(range(profile$z), c(-0.3, 0.8))
  expect_true(all(c(0, 0.15, 0.5) %in% profile$z))
  expect_identical(profile$layer, 1L + findInterval(profile$z, c(0, 0.15, 0.5),
                                                    left.open = TRUE))
  expect_identical(profile$layer[profile$z == 0.15], 2L)
  expect_identical(attr(profile, "angle"), 40)
  expect_identical(attr(profile, "psi"), 10)
  expect_identical(attr(profile, "angle_unit"), "deg")
  expect_identical(attr(profile, "polarisation"), c(0i, 1 + 0i))
  in_radians <- field_profile(stack, angle = degrees_to_radians(40),
                              psi = degrees_to_radians(10), wavelength = 0.6,
                              polarisation = "s", z = profile$z, angle_unit = "rad")
  expect_equal(in_radians$E2, profile$E2, tolerance = 1e-14)
  # Tangential components continuous, Ez jumps with eps: the interface
  # depth belongs to the layer before it.
  z <- c(0.15, 0.15 + 1e-9)
  p <- field_profile(stack, angle = 40, wavelength = 0.6, z = z, angle_unit = "deg")
  expect_equal(p$Ex[1], p$Ex[2], tolerance = 1e-7)
  expect_equal(p$Ez[1] * 2.4, p$Ez[2] * 3, tolerance = 1e-7)
})

test_that("each film absorbs what its field dissipates", {
  # Poynting's theorem: an isotropic film of permittivity eps absorbs
  # k0 Im(eps) times the integral of |E|^2 over it, per unit incident flux
  # (n cos alpha / 2 for a unit field in the incidence medium of index n).
  stack <- uniaxial_stack(eps_o = c(2.25, 2.1 + 0.4i, -11.6 + 1.2i, 1),
                          thickness = c(0, 0.25, 0.03, 0))
  wavelength <- 0.6328
  k0 <- 2 * pi / wavelength
  for (polarisation in list("p", "s", c(0.6 + 0.3i, -0.2 + 0.7i))) {
    alpha <- 0.5
    fractions <- absorption(stack, angle = alpha, wavelength = wavelength,
                            polarisation = polarisation)
    jones <- if (is.character(polarisation)) 1 else sum(Mod(polarisation)^2)
    faces <- c(0, 0.25, 0.28)
    eps <- c(2.1 + 0.4i, -11.6 + 1.2i)
    for (film in 1:2) {
      # Simpson's rule on an odd number of depths inside the film.
      z <- seq(faces[film], faces[film + 1], length.out = 2001)
      z[1] <- z[1] + 1e-12
      e2 <- field_profile(stack, angle = alpha, wavelength = wavelength,
                          polarisation = polarisation, z = z)$E2
      h <- z[2] - z[1]
      weights <- c(1, rep(c(4, 2), length.out = length(z) - 2), 1) * h / 3
      dissipated <- k0 * Im(eps[film]) * sum(weights * e2) / (1.5 * cos(alpha) * jones)
      expect_equal(fractions$absorbed[film], dissipated, tolerance = 1e-6)
    }
  }
})

test_that("absorbed fractions, R and T add up to one, and lossless films absorb nothing", {
  film <- absorbing_film()
  angles <- c(0, 20, 45, 60, 70, 85)
  result <- absorption(film, angle = angles, psi = c(0, 30), wavelength = 0.6328,
                       polarisation = c(1, 1i) / sqrt(2), angle_unit = "deg")
  expect_named(result, c("angle", "psi", "layer", "absorbed", "R", "T"))
  expect_identical(result$angle, angles)
  expect_identical(result$psi, rep(c(0, 30), 3))
  expect_identical(attr(result, "angle_unit"), "deg")
  expect_equal(result$absorbed + result$R + result$T, rep(1, 6), tolerance = 1e-12)
  expect_true(all(result$absorbed > 0))

  lossless <- uniaxial_stack(eps_o = c(1, 2.3, 2.75, 2.25), eps_e = c(1, 2.9, 2.21, 2.25),
                             theta = c(0, 1.1, 0.4, 0), phi = c(0, -0.5, 1, 0),
                             thickness = c(0, 0.6, 0.25, 0))
  none <- absorption(lossless, angle = c(0.2, 0.7, 1.3), wavelength = 0.55, polarisation = "s")
  expect_identical(nrow(none), 6L)
  expect_identical(none$layer, rep(2:3, 3))
  expect_equal(none$absorbed, rep(0, 6), tolerance = 1e-13)
  point_rows <- c(1, 3, 5)
  expect_equal(none$R[point_rows] + none$T[point_rows], rep(1, 3), tolerance = 1e-13)
  expect_identical(none$R[point_rows], none$R[point_rows + 1])
})

test_that("R and T agree with the power coefficients of solve_4x4()", {
  film <- absorbing_film()
  angles <- c(0.1, 0.4, 0.6)
  sweep <- solve_4x4(film, angle = angles, psi = 0.3, wavelength = 0.6328)
  p <- absorption(film, angle = angles, psi = 0.3, wavelength = 0.6328, polarisation = "p")
  s <- absorption(film, angle = angles, psi = 0.3, wavelength = 0.6328, polarisation = "s")
  # solve_4x4() reports its powers in the amplitudes of its mode vectors,
  # whose electric shares differ by about 1e-5 from one p to one s wave.
  expect_equal(p$R, sweep$Rpp + sweep$Rsp, tolerance = 1e-4)
  expect_equal(p$T, sweep$Tpp + sweep$Tsp, tolerance = 1e-4)
  expect_equal(s$R, sweep$Rps + sweep$Rss, tolerance = 1e-4)
  expect_equal(s$T, sweep$Tps + sweep$Tss, tolerance = 1e-4)
})

test_that("every thread count gives the same fractions", {
  film <- uniaxial_stack(eps_o = c(1, 2.3 + 0.05i, -11.6 + 1.2i, 2.4, 2.25),
                         eps_e = c(1, 2.9 + 0.1i, -11.6 + 1.2i, 2.9, 2.25),
                         theta = c(0, 0.9, 0, 1.2, 0), phi = c(0, 0.5, 0, -0.4, 0),
                         thickness = c(0, 0.3, 0.02, 0.4, 0))
  angles <- seq(0, 1.4, length.out = 97)
  one <- absorption(film, angle = angles, psi = rep(c(0, 0.4), length.out = 97),
                    wavelength = 0.6328, threads = 1)
  for (threads in c(2, 5, 0)) {
    many <- absorption(film, angle = angles, psi = rep(c(0, 0.4), length.out = 97),
                       wavelength = 0.6328, threads = threads)
    expect_identical(many, one)
  }
})

test_that("arguments outside their domain are refused", {
  film <- absorbing_film()
  bad_polarisations <- list("x", c("p", "s"), NA_character_, c(0, 0), c(1, NA), 1:3, list(1, 0))
  for (polarisation in bad_polarisations) {
    expect_error(field_profile(film, angle = 0.2, wavelength = 0.6, polarisation = polarisation),
                 "'polarisation' must be \"p\", \"s\" or a Jones vector", fixed = TRUE)
    expect_error(absorption(film, angle = 0.2, wavelength = 0.6, polarisation = polarisation),
                 "'polarisation' must be \"p\", \"s\" or a Jones vector", fixed = TRUE)
  }
  expect_error(field_profile(film, angle = c(0.1, 0.2), wavelength = 0.6),
               "'angle' must be one angle of incidence", fixed = TRUE)
  expect_error(field_profile(film, angle = 0.1, psi = c(0, 1), wavelength = 0.6),
               "'psi' must be one azimuth offset", fixed = TRUE)
  expect_error(field_profile(film, angle = NaN, wavelength = 0.6), "'angle'", fixed = TRUE)
  expect_error(field_profile(film, angle = 0.1, wavelength = 0.6, z = c(0, Inf)),
               "'z' must contain only finite numbers", fixed = TRUE)
  expect_error(field_profile(film, angle = 0.1, wavelength = -1), "'wavelength'", fixed = TRUE)
  expect_error(field_profile(list(), angle = 0.1, wavelength = 0.6), "'stack'", fixed = TRUE)
  expect_error(absorption(uniaxial_stack(eps_o = c(1, 2.25)), angle = 0.1, wavelength = 0.6),
               "'stack' has no film between its two half-spaces", fixed = TRUE)
  for (threads in list(-1, 1.5, NA, "2", c(1, 2))) {
    expect_error(absorption(film, angle = 0.1, wavelength = 0.6, threads = threads),
                 "'threads' must be one whole number", fixed = TRUE)
  }
  expect_error(absorption(film, angle = 1:3, psi = 1:2, wavelength = 0.6),
               "cannot be recycled", fixed = TRUE)
})

test_that("the plot draws |E|^2 over the whole depth range", {
  profile <- field_profile(absorbing_film(), angle = 0.4, wavelength = 0.6328,
                           polarisation = c(1, 1i) / sqrt(2))
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit({
    grDevices::dev.off()
    unlink(path)
  })
  expect_invisible(plot(profile))
  usr <- graphics::par("usr")
  expect_lte(usr[1], min(profile$z))
  expect_gte(usr[2], max(profile$z))
  expect_lte(usr[3], 0)
  expect_gte(usr[4], max(profile$E2))
  expect_silent(plot(profile, main = "custom", col = "red"))
  one_medium <- field_profile(uniaxial_stack(eps_o = 2.25), angle = 0.2, wavelength = 0.5)
  expect_identical(attr(one_medium, "interfaces"), numeric(0))
  expect_equal(one_medium$E2, rep(1, nrow(one_medium)), tolerance = 1e-12)
  expect_silent(plot(one_medium))
})

test_that("fields and absorption take materials, units and several wavelengths as the solvers do", {
  silica <- builtin_material("fused_silica")
  gold <- tabulated_material(c(500, 600, 700), n = c(0.97, 0.25, 0.13), k = c(1.87, 2.98, 4.1),
                             unit = "nm")
  lambda <- c(550, 633, 680)
  with_materials <- uniaxial_stack(eps_o = list(silica, gold, 1), eps_e = list(silica, gold, 1),
                                   thickness = c(0, 45, 0), unit = "nm")
  # The same stack of numbers at one wavelength, its thickness in um.
  numbers_at <- function(l) {
    uniaxial_stack(eps_o = c(permittivity(silica, l, "nm"), permittivity(gold, l, "nm"), 1),
                   thickness = c(0, 0.045, 0), unit = "um")
  }
  depths_nm <- c(-100, 0, 20, 45, 300)
  for (k in seq_along(lambda)) {
    single <- field_profile(with_materials, angle = 0.7, wavelength = lambda[k], unit = "nm",
                            polarisation = "p", z = depths_nm)
    direct <- field_profile(numbers_at(lambda[k]), angle = 0.7, wavelength = lambda[k] / 1000,
                            unit = "um", polarisation = "p", z = depths_nm / 1000)
    expect_equal(single$E2, direct$E2, tolerance = 1e-13, info = k)
    expect_identical(attr(single, "wavelength_unit"), "nm")
    expect_identical(attr(single, "interfaces"), c(0, 45))
  }
  # Several wavelengths: one block per wavelength, each with the bits of a
  # call at that wavelength alone.
  profiles <- field_profile(with_materials, angle = 0.7, wavelength = lambda, unit = "nm",
                            z = depths_nm)
  expect_identical(names(profiles)[1:2], c("wavelength", "z"))
  expect_identical(profiles$wavelength, rep(lambda, each = length(depths_nm)))
  absorbed <- absorption(with_materials, angle = c(0.2, 0.7), wavelength = lambda, unit = "nm")
  expect_identical(names(absorbed)[1:3], c("wavelength", "angle", "psi"))
  for (k in seq_along(lambda)) {
    alone <- field_profile(with_materials, angle = 0.7, wavelength = lambda[k], unit = "nm",
                           z = depths_nm)
    rows <- profiles$wavelength == lambda[k]
    expect_identical(profiles$E2[rows], alone$E2, info = k)
    expect_identical(profiles$Ex[rows], alone$Ex, info = k)
    one <- absorption(with_materials, angle = c(0.2, 0.7), wavelength = lambda[k], unit = "nm")
    expect_identical(absorbed$absorbed[absorbed$wavelength == lambda[k]], one$absorbed)
    # A gold film between silica and air: what it absorbs is what R and T
    # leave, against the solver's R and T.
    solved <- solve_4x4(numbers_at(lambda[k]), angle = c(0.2, 0.7), wavelength = lambda[k],
                        unit = "nm")
    expect_equal(one$R, solved$Rpp + solved$Rsp, tolerance = 1e-12)
    expect_equal(one$absorbed + one$R + one$T, c(1, 1), tolerance = 1e-12)
  }
  # The default depths reach half the longest wavelength beyond the stack.
  default <- field_profile(with_materials, angle = 0, wavelength = lambda, unit = "nm")
  expect_identical(range(default$z), c(-340, 45 + 340))
  # A stack with materials needs the wavelengths' unit, as for the solvers.
  expect_error(field_profile(with_materials, angle = 0, wavelength = 633),
               "'unit' is missing: the stack holds materials", fixed = TRUE)
  expect_error(absorption(with_materials, angle = 0, wavelength = 633),
               "'unit' is missing: the stack holds materials", fixed = TRUE)
})
