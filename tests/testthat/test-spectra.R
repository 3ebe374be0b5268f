# Spectra: the solvers, ellipsometry() and conoscope() over vectors of
# wavelengths, in long form. Every row against one call of the solver at
# that row's wavelength with the stack's permittivities there (the
# single-wavelength results are checked against the library's routines in
# test-long-sweeps.R), the units of wavelengths and thicknesses, a silica
# film on a silicon-like substrate against the Airy formula, the plots and
# the errors.

silica <- builtin_material("fused_silica")
e7 <- builtin_material("E7")

# Glass | E7 cell with a tilted axis | fused silica film | glass, lengths in
# micrometres: a material in both permittivities, one in eps_o only, numbers.
material_cell <- function() {
  uniaxial_stack(eps_o = list(2.25, e7, silica, 2.25), theta = c(0, 50, 0, 0),
                 phi = c(0, 30, 0, 0), thickness = c(0, 2, 0.12, 0), unit = "um",
                 angle_unit = "deg")
}

# The stack of numbers that `stack` is at one wavelength (in `unit`).
numbers_at <- function(stack, wavelength, unit) {
  layers <- as.data.frame(stack)
  at <- function(column, wave) {
    vapply(seq_len(nrow(layers)), function(j) {
      m <- stack$materials[[column]][[j]]
      if (is.null(m)) layers[[column]][j] else permittivity(m, wavelength, unit)
    }, complex(1))
  }
  uniaxial_stack(eps_o = at("eps_o"), eps_e = at("eps_e"), theta = layers$theta,
                 phi = layers$phi, thickness = layers$thickness, unit = stack$unit)
}

test_that("every row of a spectrum has the bits of the solver at its wavelength", {
  stack <- material_cell()
  lambda <- c(633, 450, 532, 589.3, 650)
  angle <- c(0, 20, 35, 50, 65, 10, 40)
  psi <- c(0, 0, 0, 90, 90, 45, 45)
  solvers <- list(solve_4x4 = solve_4x4, solve_2x2 = solve_2x2)
  for (name in names(solvers)) {
    solve <- solvers[[name]]
    per_wavelength <- lapply(lambda, function(w) {
      solve(numbers_at(stack, w, "nm"), angle = angle, psi = psi, wavelength = w, unit = "nm",
            angle_unit = "deg")
    })
    want <- do.call(rbind, per_wavelength)
    # Threads, and blocks of 3 points, which begin inside wavelengths.
    for (threads in c(1L, 2L, 0L)) {
      for (block_points in list(NULL, 3L)) {
        withr::local_options(calvera.block_points = block_points)
        got <- solve(stack, angle = angle, psi = psi, wavelength = lambda, unit = "nm",
                     angle_unit = "deg", threads = threads)
        info <- sprintf("%s, threads %d, blocks of %s", name, threads,
                        if (is.null(block_points)) "timed" else block_points)
        expect_identical(unclass(got)[names(got)], unclass(want)[names(want)], info = info)
      }
    }
    # Long form: the wavelengths as given, each with every point in order.
    expect_identical(got$wavelength, rep(lambda, each = length(angle)))
    expect_identical(got$angle, rep(angle, times = length(lambda)))
    expect_identical(names(got)[1:3], c("wavelength", "angle", "psi"))
    expect_identical(attr(got, "wavelength_unit"), "nm")
    expect_identical(attr(got, "angle_unit"), "deg")
  }
})

test_that("a spectrum cut into pieces for futures has the bits of a local one", {
  skip_if_not_installed("future.apply")
  stack <- material_cell()
  lambda <- seq(0.46, 0.64, by = 0.02)
  local <- solve_4x4(stack, angle = c(10, 30, 50), wavelength = lambda, unit = "um",
                     angle_unit = "deg")
  old_plan <- future::plan(future::sequential)
  on.exit(future::plan(old_plan), add = TRUE)
  # 30 pairs in 4 pieces: the pieces begin inside wavelengths.
  expect_identical(solve_4x4(stack, angle = c(10, 30, 50), wavelength = lambda, unit = "um",
                             angle_unit = "deg", distribute = 4), local)
})

test_that("thicknesses in one unit and wavelengths in another give the same spectrum", {
  in_nm <- uniaxial_stack(eps_o = list(1, silica, 12.1 + 0.3i), thickness = c(0, 110, 0),
                          unit = "nm")
  in_um <- uniaxial_stack(eps_o = list(1, silica, 12.1 + 0.3i), thickness = c(0, 0.11, 0),
                          unit = "um")
  lambda_nm <- c(400, 555, 710)
  reference <- solve_4x4(in_nm, angle = 0.9, wavelength = lambda_nm, unit = "nm")
  for (case in list(list(in_um, lambda_nm, "nm"), list(in_nm, lambda_nm / 1000, "um"),
                    list(in_um, lambda_nm / 1000, "um"))) {
    got <- solve_4x4(case[[1]], angle = 0.9, wavelength = case[[2]], unit = case[[3]])
    expect_equal(got[-1], reference[-1], tolerance = 1e-13)
    expect_identical(got$wavelength, case[[2]])
  }
  # A stack of numbers without a unit has its thicknesses in the unit of the
  # wavelengths, whichever it is.
  unitless <- function(d) uniaxial_stack(eps_o = c(1, 2.13, 12.1 + 0.3i), thickness = c(0, d, 0))
  in_um <- solve_4x4(unitless(0.11), angle = 0.9, wavelength = c(0.4, 0.5), unit = "um")
  expect_equal(solve_4x4(unitless(110), angle = 0.9, wavelength = c(400, 500))[-1], in_um[-1],
               tolerance = 1e-13)
  columns <- function(x) unclass(x)[names(x)]
  expect_identical(columns(solve_4x4(unitless(0.11), angle = 0.9, wavelength = c(0.4, 0.5))),
                   columns(in_um))
  expect_null(attr(solve_4x4(unitless(0.11), angle = 0.9, wavelength = 0.4), "wavelength_unit"))
})

test_that("the ellipsometric spectrum of silica on silicon follows the Airy formula", {
  # A silicon-like substrate of constant index (made up for this test) under
  # 100 nm of Malitson's fused silica, three angles, 350 to 1000 nm.
  substrate <- (3.88 + 0.02i)^2
  sample <- uniaxial_stack(eps_o = list(1, silica, substrate), thickness = c(0, 100, 0),
                           unit = "nm")
  lambda <- seq(350, 1000, by = 25)
  angle <- c(55, 65, 75)
  e <- ellipsometry(sample, angle = angle, wavelength = lambda, unit = "nm", angle_unit = "deg")
  expect_identical(names(e)[1:3], c("wavelength", "angle", "psi"))
  expect_identical(attr(e, "wavelength_unit"), "nm")
  # Airy: the film's multiply reflected waves summed, each interface by the
  # admittances q (s) and q / eps (p), q = sqrt(eps - xi^2) with Im q >= 0.
  film <- rep(permittivity(silica, lambda, unit = "nm"), each = length(angle))
  xi <- sin(rep(angle, length(lambda)) * pi / 180)
  k0d <- 2 * pi / rep(lambda, each = length(angle)) * 100
  q <- function(eps) sqrt(as.complex(eps - xi^2))
  airy <- function(y0, y1, y2, phase) {
    r01 <- (y0 - y1) / (y0 + y1)
    r12 <- (y1 - y2) / (y1 + y2)
    (r01 + r12 * phase^2) / (1 + r01 * r12 * phase^2)
  }
  phase <- exp(1i * k0d * q(film))
  rho <- airy(q(1) / 1, q(film) / film, q(substrate) / substrate, phase) /
    airy(q(1), q(film), q(substrate), phase)
  expect_equal(e$Psi_pp, atan(Mod(rho)) * 180 / pi, tolerance = 1e-10)
  expect_equal(e$Delta_pp, Arg(rho) * 180 / pi, tolerance = 1e-10)
})

test_that("conoscopic maps at several wavelengths are the maps at each one", {
  plate <- uniaxial_stack(eps_o = list(1, e7, 1), theta = c(0, 0, 0), thickness = c(0, 20, 0),
                          unit = "um")
  lambda <- c(0.48, 0.55, 0.62)
  maps <- conoscope(plate, wavelength = lambda, unit = "um", n_angle = 8, n_azimuth = 16)
  expect_identical(dim(maps$transmission), c(8L, 16L, 3L))
  for (w in seq_along(lambda)) {
    one <- conoscope(plate, wavelength = lambda[w], unit = "um", n_angle = 8, n_azimuth = 16)
    expect_identical(maps$transmission[, , w], one$transmission)
  }
  cells <- as.data.frame(maps)
  expect_identical(nrow(cells), 8L * 16L * 3L)
  expect_identical(cells$wavelength, rep(lambda, each = 8 * 16))
  expect_identical(cells$transmission, as.vector(maps$transmission))
  expect_output(print(maps), "3 maps, wavelength 0.48 \u00b5m to wavelength 0.62 \u00b5m")
  path <- withr::local_tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit(grDevices::dev.off(), add = TRUE)
  expect_silent(plot(maps))
})

test_that("spectra are drawn against the wavelength, units on the axes", {
  sample <- uniaxial_stack(eps_o = list(1, silica, 15 + 0.2i), thickness = c(0, 100, 0),
                           unit = "nm")
  spectrum <- solve_4x4(sample, angle = c(60, 70), wavelength = seq(400, 800, 20), unit = "nm",
                        angle_unit = "deg")
  angles <- ellipsometry(spectrum, angle_unit = "deg")
  path <- withr::local_tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit(grDevices::dev.off(), add = TRUE)
  expect_silent(plot_spectrum(spectrum))
  expect_silent(plot_spectrum(angles))
  expect_silent(plot_spectrum(solve_2x2(sample, angle = 0, wavelength = c(0.4, 0.6),
                                        unit = "um")))
  labels <- calvera:::spectrum_labels
  expect_identical(labels(spectrum, c("Rpp", "Rss")),
                   c(x = "wavelength (nm)",
                     y = "power fraction (Poynting flux over incident flux)"))
  expect_identical(labels(angles, "Psi_pp"), c(x = "wavelength (nm)", y = "Psi (degrees)"))
  expect_identical(labels(ellipsometry(spectrum, angle_unit = "rad"), "Delta_pp")[["y"]],
                   "Delta (radians)")
  expect_identical(labels(solve_4x4(sample, angle = 1, wavelength = 0.5, unit = "um"),
                          "Tpp")[["x"]], "wavelength (\u00b5m)")
  unitless <- solve_4x4(uniaxial_stack(eps_o = c(1, 2.25)), angle = 1, wavelength = c(1, 2))
  expect_identical(labels(unitless, "Tpp")[["x"]], "wavelength (length unit of the thicknesses)")
  expect_error(plot_spectrum(spectrum, which = "rpp"), "'which' must name numeric columns",
               fixed = TRUE)
  expect_error(plot_spectrum(data.frame(angle = 1)), "with a column 'wavelength'", fixed = TRUE)
  expect_error(plot_power(spectrum), "'x' holds several wavelengths", fixed = TRUE)
})

test_that("spectra name what is wrong", {
  sample <- uniaxial_stack(eps_o = list(1, silica, 2.25), thickness = c(0, 100, 0),
                           unit = "nm")
  numbers <- uniaxial_stack(eps_o = c(1, sin(0.5)^2, 2.25), thickness = c(0, 0.3, 0))
  bad <- list(
    list(quote(solve_4x4(sample, angle = 0.5, wavelength = 500)),
         "'unit' is missing: the stack holds materials"),
    list(quote(solve_2x2(sample, angle = 0.5, wavelength = c(500, 600), unit = "nm",
                         raw = TRUE)),
         "'raw = TRUE' gives the exported routine's own coefficients at one wavelength"),
    list(quote(solve_4x4(sample, angle = 0.5, wavelength = c(500, 100), unit = "nm")),
         "layer 2 ('eps_o'): wavelength 100 nm (element 2) is outside the range of fused_silica"),
    list(quote(solve_4x4(numbers, angle = 0.5, wavelength = c(0.5, -1))),
         "'wavelength' must be positive: element 2 is -1"),
    list(quote(solve_4x4(numbers, angle = 0.5, wavelength = c(0.5, 1e-320))),
         "(element 2) is so small that the wave number 2 pi / wavelength overflows"),
    list(quote(solve_4x4(numbers, angle = 0.5, wavelength = 0.5, unit = "cm")),
         "'unit' must be \"nm\" or \"um\""),
    list(quote(ellipsometry(sample, angle = 70, wavelength = 500)),
         "'unit' is missing: the stack holds materials"),
    list(quote(conoscope(sample, wavelength = 500)), "'unit' is missing: the stack holds"),
    list(quote(field_profile(sample, angle = 0, wavelength = 500)),
         "'unit' is missing: the stack holds materials"),
    list(quote(absorption(sample, angle = 0, wavelength = 500)),
         "'unit' is missing: the stack holds materials")
  )
  for (case in bad) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
  # A singular point names its wavelength in a spectrum.
  expect_warning(solve_4x4(numbers, angle = c(0.2, 0.5), wavelength = c(0.5, 0.6)),
                 paste0("at 2 sweep points: wavelength 0.5, angle 0.5 (psi 0, point 2), ",
                        "wavelength 0.6, angle 0.5 (psi 0, point 4)"), fixed = TRUE)
})
