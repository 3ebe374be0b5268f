# The unit traps a newcomer falls into: angles whose unit differs from one
# function to the next, and thicknesses silently read in the unit of a
# wavelength given in another.

test_that("every function takes and returns angles in the one default unit", {
  s <- uniaxial_stack(eps_o = c(1, 2.4, 2.25), eps_e = c(1, 2.7, 2.25), theta = c(0, 0.6, 0),
                      thickness = c(0, 0.3, 0))
  # Each row: a call with an angle of 40 degrees written in the unit of the
  # session, and what to compare across the two units.
  rows <- list(
    list(call = function(a) solve_4x4(s, angle = a, wavelength = 0.6),
         value = function(r) r$Rpp),
    list(call = function(a) solve_2x2(s, angle = a, wavelength = 0.6),
         value = function(r) r$Tpp),
    list(call = function(a) ellipsometry(s, angle = a, wavelength = 0.6),
         value = function(r) r$rho),
    list(call = function(a) generalised_ellipsometry(solve_4x4(s, angle = a, wavelength = 0.6)),
         value = function(r) r$m34),
    list(call = function(a) absorption(s, angle = a, wavelength = 0.6),
         value = function(r) r$absorbed),
    list(call = function(a) field_profile(s, angle = a, wavelength = 0.6, z = c(-0.1, 0.2)),
         value = function(r) r$E2),
    list(call = function(a) average_mueller(s, angle = a, wavelength = 0.6),
         value = function(r) r$mr12)
  )
  for (k in seq_along(rows)) {
    row <- rows[[k]]
    in_rad <- withr::with_options(list(calvera.angle_unit = NULL), row$call(40 / 180 * pi))
    in_deg <- withr::with_options(list(calvera.angle_unit = "deg"), row$call(40))
    expect_equal(row$value(in_deg), row$value(in_rad), tolerance = 1e-13, info = k)
    expect_identical(attr(in_rad, "angle_unit"), "rad", info = k)
    expect_identical(attr(in_deg, "angle_unit"), "deg", info = k)
  }
  # Psi and Delta follow the same default: radians when the option is unset.
  e <- withr::with_options(list(calvera.angle_unit = NULL),
                           ellipsometry(uniaxial_stack(eps_o = c(1, 2.25)), angle = 0,
                                        wavelength = 0.6))
  expect_identical(e$Delta_pp, pi)
  expect_equal(e$Psi_pp, pi / 4, tolerance = 1e-15)
  # Angles in degrees given where radians are the default are refused with a
  # hint, in ellipsometry() as in the solvers.
  withr::with_options(list(calvera.angle_unit = NULL), {
    expect_error(ellipsometry(s, angle = 70, wavelength = 0.6),
                 "for angles in degrees give angle_unit = \"deg\"", fixed = TRUE)
  })
})

test_that("a stack without a unit warns once when its films are out of scale with the wavelength", {
  state <- calvera:::unit_state
  film <- function(thickness, ...) {
    uniaxial_stack(eps_o = c(1, 2.1, 2.25), thickness = c(0, thickness, 0), ...)
  }
  rows <- list(
    # 100 nm meant, the wavelength in micrometres: a 158-wavelength film.
    list(stack = film(100), wavelength = 0.633, unit = NULL, warns = "is 158 wavelengths"),
    # 0.1 um meant, the wavelength in nanometres.
    list(stack = film(0.1), wavelength = 633, unit = NULL, warns = "is 0.000158 wavelengths"),
    list(stack = film(100), wavelength = seq(0.4, 0.8, 0.1), unit = NULL,
         warns = "is 125 wavelengths (0.8)"),
    # A stack with materials states the wavelengths' unit, not its own.
    list(stack = uniaxial_stack(eps_o = list(1, builtin_material("fused_silica"), 2.25),
                                thickness = c(0, 0.1, 0)),
         wavelength = 633, unit = "nm", warns = "is 0.000158 wavelengths"),
    list(stack = film(100), wavelength = 633, unit = NULL, warns = NULL),
    list(stack = film(0.5), wavelength = 0.633, unit = NULL, warns = NULL),
    list(stack = film(25), wavelength = 0.55, unit = NULL, warns = NULL),
    list(stack = film(2), wavelength = 633, unit = NULL, warns = NULL),
    list(stack = film(100, unit = "nm"), wavelength = 0.633, unit = "um", warns = NULL),
    # A thick incoherent substrate is not a film whose scale is in doubt.
    list(stack = uniaxial_stack(eps_o = c(1, 2.1, 2.25, 1), thickness = c(0, 0.3, 1000, 0),
                                coherent = c(TRUE, TRUE, FALSE, TRUE)),
         wavelength = 0.6, unit = NULL, warns = NULL)
  )
  on.exit(rm(list = ls(state), envir = state))
  for (k in seq_along(rows)) {
    row <- rows[[k]]
    rm(list = ls(state), envir = state)
    run <- function() {
      solve_4x4(row$stack, angle = 0.2, wavelength = row$wavelength, unit = row$unit)
    }
    if (is.null(row$warns)) {
      expect_no_warning(run())
    } else {
      expect_warning(first <- run(), row$warns, fixed = TRUE, class = "calvera_unit_warning",
                     info = k)
      expect_match(conditionMessage(tryCatch({
        rm(list = ls(state), envir = state)
        run()
      }, warning = identity)), "states no length unit", info = k)
      # Once per session: the same call is quiet afterwards, with the same
      # result.
      expect_no_warning(again <- run())
      expect_identical(again, first)
    }
  }
  # The stated units give the film its intended thickness: the result of
  # 100 nm at 633 nm.
  rm(list = ls(state), envir = state)
  expect_identical(solve_4x4(film(100, unit = "nm"), angle = 0.2, wavelength = 0.633,
                             unit = "um")$Rpp,
                   solve_4x4(film(0.1, unit = "um"), angle = 0.2, wavelength = 0.633,
                             unit = "um")$Rpp)
})
