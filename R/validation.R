# Argument checks shared by the constructor and the solvers. Every message
# names the argument at fault; `call` is the user's call, shown with it.

argument_error <- function(message, call) {
  stop(simpleError(message, call))
}

# A non-empty vector of finite numbers (complex ones too when allowed).
finite_values <- function(x, name, call, complex_ok = FALSE) {
  # The common case first, with the fewest calls: a plain vector of finite
  # doubles is returned as it is.
  if (!missing(x) && is.double(x) && is.null(attributes(x)) && length(x) > 0 &&
      all(is.finite(x))) {
    return(x)
  }
  kind <- if (complex_ok) "numeric or complex" else "numeric"
  if (missing(x)) {
    argument_error(sprintf("'%s' is missing: give a %s vector", name, kind), call)
  }
  if (is.null(x)) {
    argument_error(sprintf("'%s' is NULL: give a %s vector", name, kind), call)
  }
  if (!(is.numeric(x) || (complex_ok && is.complex(x)))) {
    argument_error(sprintf("'%s' must be a %s vector, not %s", name, kind,
                           class(x)[1]), call)
  }
  if (length(x) == 0) {
    argument_error(sprintf("'%s' is empty: give at least one value", name), call)
  }
  bad <- which(!is.finite(x))
  if (length(bad) > 0) {
    argument_error(sprintf("'%s' must contain only finite numbers: element %d is %s",
                           name, bad[1], format(x[bad[1]])), call)
  }
  if (is.complex(x)) as.vector(x, "complex") else as.vector(x, "double")
}

check_wavelength <- function(wavelength, call) {
  if (missing(wavelength) || !is.numeric(wavelength) || length(wavelength) != 1 ||
      !is.finite(wavelength) || wavelength <= 0) {
    argument_error(paste0("'wavelength' must be one finite, positive number (in the length ",
                          "unit of the thicknesses)"), call)
  }
  # The solvers work with the vacuum wave number 2 pi / wavelength, which
  # must be a finite number too.
  if (!is.finite(2 * pi / wavelength)) {
    argument_error(sprintf(paste0("'wavelength' %s is so small that the wave number ",
                                  "2 pi / wavelength overflows"), format(wavelength)), call)
  }
  as.double(wavelength)
}

# The layer table of a stack handed to a solver, checked again in full: a
# stack is a list that can be altered by hand, and the library reads as many
# values from every column as the stack has layers. Returns the columns as
# a list (complex permittivities, double angles and thicknesses) with the
# number of layers `n`, the `coherent` flags (NULL when the stack has none)
# and whether an inner layer is `incoherent` (incoherent.R). A stack with
# incoherent inner layers is refused unless `incoherent_ok`.
layer_columns <- c("eps_o", "eps_e", "theta", "phi", "thickness")

solver_layers <- function(stack, call, incoherent_ok = FALSE) {
  table <- solver_layer_table(stack, call)
  coherence <- layer_coherence(stack, table$n, incoherent_ok, call)
  table$coherent <- coherence$flags
  table$incoherent <- coherence$incoherent
  table
}

solver_layer_table <- function(stack, call) {
  if (missing(stack) || !inherits(stack, "calvera_stack")) {
    argument_error("'stack' must be a stack made by uniaxial_stack()", call)
  }
  layers <- .subset2(stack, "layers")
  if (!is.data.frame(layers) || !all(layer_columns %in% names(layers))) {
    argument_error("'stack' has no valid layer table: make it with uniaxial_stack()", call)
  }
  if (!is.null(.subset2(stack, "materials"))) {
    argument_error(paste0("'stack' holds materials, whose permittivities depend on the ",
                          "wavelength; this function takes stacks of numbers only"), call)
  }
  n <- .row_names_info(layers, 2L)
  table <- list(eps_o = .subset2(layers, "eps_o"), eps_e = .subset2(layers, "eps_e"),
                theta = .subset2(layers, "theta"), phi = .subset2(layers, "phi"),
                thickness = .subset2(layers, "thickness"))
  held <- lengths(table)
  if (n < 1 || any(held != n)) {
    column <- if (n < 1) 1 else which(held != n)[1]
    argument_error(sprintf(paste0("'stack' is damaged: its layer table has %.0f rows but ",
                                  "column '%s' holds %.0f values; make it with ",
                                  "uniaxial_stack()"),
                           n, layer_columns[column], held[column]), call)
  }
  # The types uniaxial_stack() stores pass with one test; a table altered by
  # hand is checked column by column.
  if (!(is.complex(table$eps_o) && is.complex(table$eps_e) && is.double(table$theta) &&
        is.double(table$phi) && is.double(table$thickness))) {
    table <- checked_layer_columns(table, call)
  }
  # The values (all finite, inner thicknesses not negative, the incidence
  # medium's Re(eps_o) > 0) are the library's to judge, once, before
  # anything is computed.
  checked <- .Call(C_calvera_r_stack_check, table$eps_o, table$eps_e, table$theta, table$phi,
                   table$thickness)
  if (checked$status != status_code("ok")) {
    where <- if (checked$layer > 0) sprintf(" layer %d, column '%s'", checked$layer,
                                            checked$argument) else ""
    argument_error(sprintf("'stack'%s: %s", where, checked$rule), call)
  }
  table$n <- n
  table
}

checked_layer_columns <- function(table, call) {
  for (name in layer_columns) {
    column <- table[[name]]
    complex_ok <- name %in% c("eps_o", "eps_e")
    if (!(is.numeric(column) || (complex_ok && is.complex(column)))) {
      argument_error(sprintf("'stack' column '%s' must be %s, not %s", name,
                             if (complex_ok) "numeric or complex" else "numeric",
                             class(column)[1]), call)
    }
    table[[name]] <- as.vector(column, if (complex_ok) "complex" else "double")
  }
  table
}

# Checks `threads`: a whole number of threads, or 0 for one per core.
check_threads <- function(threads, call) {
  if (!is.numeric(threads) || length(threads) != 1 || !is.finite(threads) || threads < 0 ||
      threads != round(threads) || threads > .Machine$integer.max) {
    argument_error(paste0("'threads' must be one whole number: 1 or more threads, or 0 for one ",
                          "per core (its default is the option calvera.threads, 0 when unset)"),
                   call)
  }
  as.integer(threads)
}

# Checks `distribute`: FALSE (a local sweep), TRUE (one piece per worker of
# the future plan) or a number of pieces. Returns 0, Inf or the number.
check_distribute <- function(distribute, call) {
  if (isFALSE(distribute)) return(0)
  if (isTRUE(distribute)) return(Inf)
  if (!is.numeric(distribute) || length(distribute) != 1 || !is.finite(distribute) ||
      distribute < 1 || distribute != round(distribute)) {
    argument_error(paste0("'distribute' must be FALSE, TRUE (one piece per worker of the ",
                          "future plan) or a whole number of pieces"), call)
  }
  as.double(distribute)
}

# Refuses, before anything is allocated, a sweep of n points that no data
# frame or no memory of this machine can hold. `needed` counts the bytes of
# the result columns, the statuses and the inputs the solver makes. Sweeps
# below 256 MiB fit anywhere and are not weighed (sweep_points() calls this
# only for larger ones).
check_sweep_size <- function(n, needed, call, given = "'angle' and 'psi'") {
  if (n > .Machine$integer.max) {
    argument_error(sprintf(paste0("%s give a sweep of %.0f points; a result ",
                                  "holds at most %d rows"), given, n, .Machine$integer.max), call)
  }
  available <- available_memory(call)
  if (needed > available) {
    argument_error(sprintf(paste0("%s give a sweep of %.0f points, which needs ",
                                  "%s of memory for its results; %s are available"),
                           given, n, format_bytes(needed), format_bytes(available)), call)
  }
  invisible()
}

# Refuses, from a length alone and before any vector of that length is made,
# what no result can hold: more than 2147483647 values (the library counts
# in 32-bit integers, a data frame holds no more rows), or more memory than
# the system can give (`bytes`, what the call will allocate for them; judged
# from 256 MiB on). `what` says what the values are, for instance
# "'z' gives 3000000000 depths".
check_length_size <- function(n, bytes, what, call) {
  n <- as.double(n)
  if (n > .Machine$integer.max) {
    argument_error(sprintf("%s; at most %d are taken", what, .Machine$integer.max), call)
  }
  if (bytes >= 2^28) {
    available <- available_memory(call)
    if (bytes > available) {
      argument_error(sprintf("%s, which need %s of memory; %s are available", what,
                             format_bytes(bytes), format_bytes(available)), call)
    }
  }
  invisible()
}

# Memory the system can give without swapping: MemAvailable of Linux's
# /proc/meminfo, or the option calvera.memory_limit (bytes) when set.
# Elsewhere, no limit is known and R's own allocation is the judge.
available_memory <- function(call = NULL) {
  limit <- getOption("calvera.memory_limit")
  if (!is.null(limit)) {
    if (!is.numeric(limit) || length(limit) != 1 || is.na(limit) || limit < 0) {
      argument_error(paste0("option calvera.memory_limit must be one number of bytes, 0 or more ",
                            "(Inf for no limit), or NULL for the memory the system reports as ",
                            "available"), call)
    }
    return(as.double(limit))
  }
  min(proc_kib("/proc/meminfo", "^MemAvailable:") * 1024, address_space_left())
}

# A value in kiB from a line of a Linux /proc file, Inf when there is none.
proc_kib <- function(path, pattern) {
  if (!file.exists(path)) return(Inf)
  line <- grep(pattern, readLines(path, warn = FALSE), value = TRUE)
  kib <- suppressWarnings(as.double(gsub("[^0-9]", "", line)))
  if (length(kib) != 1 || is.na(kib)) Inf else kib
}

# What the process may still map under its address-space limit (ulimit -v,
# prlimit --as): the soft limit less the size mapped now; Inf without one.
address_space_left <- function() {
  if (!file.exists("/proc/self/limits")) return(Inf)
  line <- grep("^Max address space", readLines("/proc/self/limits", warn = FALSE),
               value = TRUE)
  soft <- suppressWarnings(as.double(strsplit(trimws(sub("^Max address space", "", line)),
                                              " +")[[1]][1]))
  if (length(soft) != 1 || is.na(soft)) return(Inf)
  max(0, soft - proc_kib("/proc/self/status", "^VmSize:") * 1024)
}

format_bytes <- function(bytes) {
  units <- c("bytes", "kB", "MB", "GB", "TB", "PB")
  power <- max(0, min(length(units) - 1, floor(log(bytes, 1000))))
  sprintf("%.3g %s", bytes / 1000^power, units[power + 1])
}

# One of `choices` (a unique abbreviation too, as match.arg() allows); the
# whole vector of choices, a function's default, stands for the first.
check_choice <- function(value, choices, name, call) {
  if (identical(value, choices)) return(choices[1])
  hit <- if (is.character(value) && length(value) == 1) pmatch(value, choices) else NA
  if (is.na(hit)) {
    argument_error(sprintf("'%s' must be one of %s", name,
                           paste0("\"", choices, "\"", collapse = ", ")), call)
  }
  choices[hit]
}

# TRUE or FALSE, nothing else.
check_flag <- function(value, name, call) {
  if (!is.logical(value) || length(value) != 1 || is.na(value)) {
    argument_error(sprintf("'%s' must be TRUE or FALSE", name), call)
  }
  value
}
