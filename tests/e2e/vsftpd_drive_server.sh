#!/bin/sh
# The network drive's second FTP server for the recorder sessions: vsftpd.
#
# Usage: vsftpd_drive_server.sh ROOT PORT CONFIG USER
#
# Serves ROOT (chrooted) to the local user USER on 127.0.0.1:PORT. The
# password is the first line of standard input, never an argument. It needs
# root and runs in a mount namespace of its own (unshare -m): USER is a
# user of that namespace alone, made by mounting copies of /etc/passwd and
# /etc/shadow, and vsftpd's PAM service mounted over by one of its own; nothing of the host's
# changes. CONFIG is a new folder for those files, vsftpd's configuration
# and its log (CONFIG/log, every command and reply; the password is never
# in it). Once it has all that it becomes vsftpd itself, in the
# foreground, so that killing this process ends the server.
#
# Only modules that do not fork are in its PAM service: vsftpd's session
# parent takes the exit of any child of its own (pam_exec, unix_chkpwd,
# the host's session modules) for that of its unprivileged half and waits
# for it for good, and the login hangs after PASS.
set -eu
root=$1 port=$2 config=$3 user=$4
IFS= read -r password
umask 022
mkdir -p "$config/empty"
hash=$(printf '%s' "$password" | openssl passwd -6 -stdin)
password=
cp /etc/passwd "$config/passwd"
cp /etc/shadow "$config/shadow"
echo "$user:x:0:0::$root:/bin/sh" >>"$config/passwd"
echo "$user:$hash:19000:0:99999:7:::" >>"$config/shadow"
chmod 600 "$config/shadow"
cat >"$config/pam" <<EOF
auth required pam_unix.so
account required pam_unix.so
session required pam_permit.so
EOF
cat >"$config/vsftpd.conf" <<EOF
listen=YES
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
chroot_local_user=YES
allow_writeable_chroot=YES
check_shell=NO
pam_service_name=vsftpd
secure_chroot_dir=$config/empty
seccomp_sandbox=NO
pasv_enable=YES
pasv_address=127.0.0.1
port_enable=YES
connect_from_port_20=NO
xferlog_enable=YES
xferlog_std_format=NO
log_ftp_protocol=YES
vsftpd_log_file=$config/log
use_localtime=NO
EOF
# The namespace starts with a copy of every mount of the host's, the FUSE
# mounts of recorders running beside this one among them: a copy held
# here would keep such a volume alive after its recorder unmounted it (its
# mount tool serving on, its server refusing the next mount of the same
# user), so the copies are let go first.
exec unshare -m --propagation private sh -c '
  awk "{ for (i = 7; i < NF; i++) if (\$i == \"-\") { if (\$(i + 1) ~ /^fuse/) print \$5; break } }" \
    /proc/self/mountinfo | while read -r point; do
    umount -l "$point" || true
  done
  mount --bind "$1/pam" /etc/pam.d/vsftpd &&
    mount --bind "$1/passwd" /etc/passwd &&
    mount --bind "$1/shadow" /etc/shadow &&
    exec /usr/sbin/vsftpd "$1/vsftpd.conf"' vsftpd_drive_server "$config"
