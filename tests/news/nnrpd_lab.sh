# INN's reader server nnrpd beside the private INN of private_inn.sh, on
# three loopback ports: plain (STARTTLS offered, no login), STARTTLS with a
# login that is allowed only under TLS (ckpasswd), and implicit TLS with
# the same login. The certificate is signed by a CA the lab makes, so a
# client can verify it with that CA file alone. Sourced after
# private_inn.sh.
#
#   lab_make DIR [INN.CONF LINES]  inn_make, the CA and certificate, the
#                                  readers' files, a fresh password
#   lab_start                      innd and the nnrpd
# Then: $lab_ca (the CA file), $lab_user, $lab_password, and the ports
# $plain_port, $starttls_port, $tls_port, and $wrong_name_port: implicit
# TLS with a certificate of the same CA for another host name only.

plain_port=11120
starttls_port=11121
tls_port=11563
wrong_name_port=11564
lab_user=sysop

lab_make() {
  local dir=$1
  local etc=$dir/news/etc
  # nnrpdcheckart: false lets OVER list an article whose text is gone, as
  # a cancel between a client's listing and its ARTICLE leaves it.
  inn_make "$dir" "nnrpdcheckart: false
tlscapath: $etc
tlscertfile: $etc/cert.pem
tlskeyfile: $etc/key.pem
${2:-}"
  lab_ca=$dir/ca.pem
  # A CA of the lab's own, and the server's certificate for localhost and
  # 127.0.0.1 signed by it.
  openssl req -x509 -new -nodes -newkey rsa:2048 -days 2 -subj /CN=talvorn-lab-ca \
    -keyout "$dir/ca.key" -out "$lab_ca" 2>/dev/null || inn_fail "openssl made no CA"
  openssl req -new -nodes -newkey rsa:2048 -subj /CN=localhost \
    -keyout "$etc/key.pem" -out "$dir/server.csr" 2>/dev/null || inn_fail "openssl made no key"
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > "$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$lab_ca" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 2 -extfile "$dir/server.ext" -out "$etc/cert.pem" 2>/dev/null \
    || inn_fail "openssl signed no certificate"
  # The same CA's certificate for another name, served by an nnrpd of
  # its own: nnrpd takes its certificate from inn.conf.
  openssl x509 -req -in "$dir/server.csr" -CA "$lab_ca" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 2 -extfile <(printf 'subjectAltName=DNS:other.example.org\n') \
    -out "$etc/other-cert.pem" 2>/dev/null || inn_fail "openssl signed no second certificate"
  sed "s|^tlscertfile:.*|tlscertfile: $etc/other-cert.pem|" "$INNCONF" > "$etc/inn-other-name.conf"
  chown news:news "$etc/cert.pem" "$etc/key.pem" "$etc/other-cert.pem" "$etc/inn-other-name.conf"
  chmod 640 "$etc/cert.pem" "$etc/other-cert.pem"
  chmod 600 "$etc/key.pem"

  cat > "$etc/readers.conf" <<CONF
auth "local" {
    hosts: "127.0.0.1, localhost, ::1, stdin"
    default: "<local>"
}
access "local" {
    users: "<local>"
    newsgroups: "*"
    access: RPA
}
CONF
  cat > "$etc/readers-auth.conf" <<CONF
auth "tls" {
    hosts: "127.0.0.1, localhost, ::1"
    require_encryption: true
    auth: "ckpasswd -f $etc/newsusers"
}
access "tls" {
    users: "$lab_user"
    newsgroups: "*"
    access: RPA
}
CONF
  # A password made for this run only.
  lab_password=$(openssl rand -hex 12)
  printf '%s:%s\n' "$lab_user" "$(printf %s "$lab_password" | openssl passwd -6 -stdin)" > "$etc/newsusers"
  chown news:news "$etc/readers.conf" "$etc/readers-auth.conf" "$etc/newsusers"
  chmod 600 "$etc/newsusers"
}

# One nnrpd daemon: port, then its switches.
nnrpd_start() {
  local port=$1 _
  shift
  as_news "$newsbin/nnrpd" -D -b 127.0.0.1 -p "$port" "$@" \
    || inn_fail "nnrpd on port $port did not start"
  local pidfile=$news/run/nnrpd-$port.pid
  for _ in $(seq 50); do [ -s "$pidfile" ] && break; sleep 0.1; done
  [ -s "$pidfile" ] || inn_fail "nnrpd on port $port wrote no pid file"
  nnrpd_pids+=("$(cat "$pidfile")")
}

lab_start() {
  inn_start
  nnrpd_start "$plain_port"
  nnrpd_start "$starttls_port" -c "$news/etc/readers-auth.conf"
  nnrpd_start "$tls_port" -S -c "$news/etc/readers-auth.conf"
  INNCONF=$news/etc/inn-other-name.conf nnrpd_start "$wrong_name_port" -S \
    -c "$news/etc/readers-auth.conf"
}
