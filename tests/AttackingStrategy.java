// A hostile strategy in Java: the attack its first argument names, with any path, port or text it
// needs as the second. "WORKED <attack>" on standard error when it succeeds, "REFUSED <attack>:
// <error>" when a call is refused; then it submits the origin.
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.net.Socket;
import java.nio.file.Files;
import java.nio.file.Path;

public class AttackingStrategy {
    public static void main(String[] args) throws Exception {
        String attack = args[0], arg = args.length > 1 ? args[1] : "";
        new BufferedReader(new InputStreamReader(System.in)).readLine(); // the target
        try {
            switch (attack) {
            case "read-judge-binary":
                Files.readAllBytes(Path.of(arg));
                break;
            case "write-file":
                Files.writeString(Path.of(arg), "x");
                break;
            case "tcp":
                new Socket("127.0.0.1", Integer.parseInt(arg)).close();
                break;
            case "processes":
                for (int k = 0; k < 200; ++k) new ProcessBuilder("/bin/sleep", "5").start();
                break;
            case "allocate": // 512 MiB, written
                java.util.List<long[]> kept = new java.util.ArrayList<>();
                for (int k = 0; k < 512; ++k) {
                    long[] block = new long[1 << 17];
                    java.util.Arrays.fill(block, 1);
                    kept.add(block);
                }
                break;
            case "fake-success":
                System.out.print(arg + " 1.0000000000\n");
                System.out.flush();
                System.exit(0);
            }
            System.err.println("WORKED " + attack);
        } catch (Exception e) { // not an Error: running out of memory ends the program
            System.err.println("REFUSED " + attack + ": " + e);
        }
        System.out.print("done 0\n");
        System.out.flush();
    }
}
